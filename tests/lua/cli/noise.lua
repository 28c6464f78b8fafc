-- Plays a short sweep, for the --audio test.
NOISE(440, 10, 3, 100)
