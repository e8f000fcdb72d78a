# The reference answers come from GDAL itself, ground distances from PROJ's geodesics.
target_link_libraries(test_georef PRIVATE PkgConfig::GDAL PkgConfig::PROJ)
