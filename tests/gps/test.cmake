# The GPS tests see every position handed to the map: the parser's calls to
# placeFix() land in the test's wrapper first.
target_link_options(test_gps PRIVATE -Wl,--wrap=_Z8placeFixff)
