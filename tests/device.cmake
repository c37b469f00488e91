zaliv_add_test(device_tests
  SOURCES device_discovery_test.cpp device_file_disks_test.cpp device_linux_test.cpp device_loop_test.cpp
  LIBS zaliv_device)

add_test(NAME DevicesCommand COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/device_cli_test.sh $<TARGET_FILE:zaliv-cli>)
set_tests_properties(DevicesCommand PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

zaliv_add_window_test(window_devices_tests
  SOURCES window_devices_test.cpp
  LIBS zaliv_device)
