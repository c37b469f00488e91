# UTF-8 paths at the device seam, with Cyrillic names: their conversion for the system, the
# file-backed disks, the writer; on Windows also the private temporary folder.
zaliv_add_test(path_tests
  SOURCES path_test.cpp
  LIBS zaliv_device)
if(WIN32)
  target_sources(path_tests PRIVATE temp_directory_windows_test.cpp)
endif()
