#include "cart/cart.h"

CycCart cyc_cart;
