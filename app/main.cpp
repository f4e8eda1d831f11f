// Process entry: the whole run is app::run (app/startup.h).

#include "app/startup.h"

int main(int argc, char** argv)
{
    return app::run(argc, argv);
}
