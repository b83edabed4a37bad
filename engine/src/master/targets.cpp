// Loudness targets and style presets (filled in with the preset tables).
