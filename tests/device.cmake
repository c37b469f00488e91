zaliv_add_test(device_tests
  SOURCES device_discovery_test.cpp device_file_disks_test.cpp device_linux_test.cpp device_loop_test.cpp
    device_contract_test.cpp
  LIBS zaliv_device)

add_test(NAME DevicesCommand COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/device_cli_test.sh $<TARGET_FILE:zaliv-cli>)
set_tests_properties(DevicesCommand PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

zaliv_add_window_test(window_devices_tests
  SOURCES window_devices_test.cpp
  LIBS zaliv_device)

# The system's disk service: a real udisksd and polkitd on a bus of the test's own
# (support/udisks_bus.sh); the probe does the unprivileged user's part.
if(NOT WIN32)
  add_executable(udisks_card_probe udisks_card_probe.cpp)
  target_link_libraries(udisks_card_probe PRIVATE zaliv_device)
  zaliv_warnings(udisks_card_probe)
  zaliv_add_test(udisks_tests SOURCES udisks_test.cpp LIBS zaliv_device)
  target_compile_definitions(udisks_tests PRIVATE UDISKS_CARD_PROBE="$<TARGET_FILE:udisks_card_probe>")
  add_dependencies(udisks_tests udisks_card_probe)
endif()

# zaliv-cli write and the window's "Записать" as an ordinary user through the system's disk service;
# the window probe does the user's part in the window.
if(NOT WIN32)
  add_executable(udisks_window_probe udisks_window_probe.cpp)
  target_include_directories(udisks_window_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(udisks_window_probe PRIVATE zaliv_window Qt6::Test)
  zaliv_warnings(udisks_window_probe)
  zaliv_add_test(udisks_write_tests SOURCES udisks_write_test.cpp LIBS zaliv_device)
  target_compile_definitions(udisks_write_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>"
    UDISKS_WINDOW_PROBE="$<TARGET_FILE:udisks_window_probe>")
  add_dependencies(udisks_write_tests zaliv-cli udisks_window_probe)
endif()
