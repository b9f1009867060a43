// Placeholder until the simulated network lands.
