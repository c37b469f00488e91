zaliv_add_test(player_tests
  SOURCES player_test.cpp
  LIBS zaliv_player)

# Against a sound server of its own; skips, saying why, where none can be started.
zaliv_add_test(player_playback_tests
  SOURCES player_playback_test.cpp
  LIBS zaliv_player)
