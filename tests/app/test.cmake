# The window procedure's tests count the GPS receive steps it runs: its calls
# to gpsReceiveStep() land in the test's wrapper.
target_link_options(test_app PRIVATE -Wl,--wrap=_Z14gpsReceiveStepv)
