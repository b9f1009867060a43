// The shared library is the whole of qorzelt_core; this unit only gives the target a source.
