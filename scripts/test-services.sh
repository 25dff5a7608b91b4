# Servers the tests need that the project does not build itself. Sourced by scripts/test.sh.
start_test_services() { :; }
stop_test_services() { :; }
