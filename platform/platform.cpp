// Layers over the operating system.
