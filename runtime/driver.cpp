// Command-line driver (filled in with the headless frame loop).
