# The raw writer over file-backed cards, and the private folder of the temporary image.
zaliv_add_test(writer_tests
  SOURCES writer_test.cpp writer_loop_test.cpp temp_directory_test.cpp
  LIBS zaliv_device)
