zaliv_add_test(voices_tests
  SOURCES sound_file_test.cpp voice_table_test.cpp volume_test.cpp
  LIBS zaliv_voices)
