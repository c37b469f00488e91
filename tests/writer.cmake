# The raw writer over file-backed cards, and the private folder of the temporary image.
zaliv_add_test(writer_tests
  SOURCES writer_test.cpp temp_directory_test.cpp progress_meter_test.cpp
  LIBS zaliv_device)

add_test(NAME WriteCommand COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/writer_cli_test.sh $<TARGET_FILE:zaliv-cli> files)
add_test(NAME WriteCommandOnALoopDevice
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/writer_cli_test.sh $<TARGET_FILE:zaliv-cli> loop)
set_tests_properties(WriteCommand WriteCommandOnALoopDevice PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
set_tests_properties(WriteCommandOnALoopDevice PROPERTIES SKIP_RETURN_CODE 77)

# "Записать" and "Залить образ" in the window.
zaliv_add_window_test(writer_window_tests
  SOURCES writer_window_test.cpp)
