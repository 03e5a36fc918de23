// The desktop program's entry point: everything happens in run().
#include "velqor/app/run.hpp"

int main() { velqor::run(); }
