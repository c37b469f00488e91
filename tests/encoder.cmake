# The encoder: header, ADPCM search, recordings into voices.
zaliv_add_test(encoder_tests
  SOURCES encoder_test.cpp
  LIBS zaliv_encoder zaliv_player PkgConfig::SNDFILE)
