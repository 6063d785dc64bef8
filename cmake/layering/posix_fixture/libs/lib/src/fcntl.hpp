#pragma once
#include <fcntl.h>
#include <string>
