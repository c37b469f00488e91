# The device tests of a build without Qt, also off Linux: the file-backed disks, the card list over
# them, and the writer. (The Linux backend, loop devices and the temporary folder's Linux rules are
# in device.cmake and writer.cmake.)
zaliv_add_test(device_tests
  SOURCES device_discovery_test.cpp device_file_disks_test.cpp
  LIBS zaliv_device)
zaliv_add_test(writer_tests
  SOURCES writer_test.cpp
  LIBS zaliv_device)
