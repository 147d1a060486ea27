#include "storage/picture.h"
