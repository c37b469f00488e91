# The encoder: header, ADPCM search, recordings into voices.
zaliv_add_test(encoder_tests
  SOURCES encoder_test.cpp voice_from_recording_test.cpp
  LIBS zaliv_encoder zaliv_player PkgConfig::SNDFILE)

# zaliv-cli encode and wave, run as a program.
zaliv_add_test(encoder_cli_tests
  SOURCES encoder_cli_test.cpp
  LIBS Qt6::Core PkgConfig::SNDFILE)
target_compile_definitions(encoder_cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(encoder_cli_tests zaliv-cli)

# Recordings through the main window: "+", drops, its command line.
zaliv_add_window_test(encoder_window_tests SOURCES encoder_window_test.cpp LIBS PkgConfig::SNDFILE)
