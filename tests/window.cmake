zaliv_add_test(window_tests
  SOURCES support/widget_test_main.cpp zaliv_inf_test.cpp dialogs_test.cpp window_test.cpp window_grid_test.cpp window_operator_test.cpp
  LIBS zaliv_window Qt6::Test)
