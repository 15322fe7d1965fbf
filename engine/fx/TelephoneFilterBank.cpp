#include "engine/fx/TelephoneFilterBank.h"

namespace brumo
{
void TelephoneFilterBank::setCoefficients (const std::array<float, 6>& design)
{
    *get<0>().state = design;
    *get<1>().state = design;
    *get<2>().state = design;
    *get<3>().state = design;
}
} // namespace brumo
