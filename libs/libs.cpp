// Small libraries of our own.
