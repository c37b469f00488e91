# Hostile input and faults: the regressions the fuzz targets found, and the fault paths of building
# and writing an image.
zaliv_add_test(fuzz_regression_tests
  SOURCES fuzz_regressions_test.cpp
  LIBS zaliv_device)
