#include "app/program/Views.h"
