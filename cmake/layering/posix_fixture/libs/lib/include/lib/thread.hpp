#pragma once
#include <condition_variable>
#include <thread>
