# The reference answers come from GDAL itself.
target_link_libraries(test_georef PRIVATE PkgConfig::GDAL)
