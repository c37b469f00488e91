zaliv_add_window_test(window_tests
  SOURCES machine_watch_test.cpp zaliv_inf_test.cpp dialogs_test.cpp window_test.cpp window_grid_test.cpp
    window_operator_test.cpp)

# The window on the desktop: Russian toolkit texts, files from the command line and from drops, the
# dialogs' folders.
zaliv_add_window_test(desktop_window_tests SOURCES desktop_window_test.cpp)
