zaliv_add_test(device_tests
  SOURCES device_discovery_test.cpp device_file_disks_test.cpp device_linux_test.cpp device_loop_test.cpp
  LIBS zaliv_device)
