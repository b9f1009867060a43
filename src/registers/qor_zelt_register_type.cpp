// Placeholder until the register maps land.
