# Sources, resources and tests of this area: append to DESKTOP_SOURCES and
# DESKTOP_RESOURCES, add tests with quorvel_desktop_test().
