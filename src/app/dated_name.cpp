/*
 * Joins a formatted local time, a count from the second attempt on, and the extension.
 */
#include "app/dated_name.h"

std::string dated_name(const std::tm& local, int attempt, const char* extension)
{
    char name[64];
    std::strftime(name, sizeof name, "brennic-%Y%m%d-%H%M%S", &local);
    std::string text = name;
    if (attempt > 1) text += "-" + std::to_string(attempt);
    return text + extension;
}
