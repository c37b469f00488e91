zaliv_add_window_test(window_tests
  SOURCES machine_watch_test.cpp zaliv_inf_test.cpp dialogs_test.cpp window_test.cpp window_grid_test.cpp
    window_operator_test.cpp)
