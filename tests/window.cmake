zaliv_add_test(window_tests
  SOURCES support/widget_test_main.cpp zaliv_inf_test.cpp dialogs_test.cpp window_test.cpp window_grid_test.cpp window_operator_test.cpp
  LIBS zaliv_window Qt6::Test)

# The window on the desktop: Russian toolkit texts, files from the command line and from drops, the
# dialogs' folders.
zaliv_add_test(desktop_window_tests
  SOURCES support/widget_test_main.cpp desktop_window_test.cpp
  LIBS zaliv_window Qt6::Test)
