zaliv_add_test(image_tests
  SOURCES image_builder_test.cpp image_layout_test.cpp
  LIBS zaliv_image)
