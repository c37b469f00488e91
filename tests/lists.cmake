zaliv_add_test(lists_tests
  SOURCES list_file_test.cpp row_editing_test.cpp
  LIBS zaliv_voices)
