#pragma once
// The legend texts of one bin value of the FIS-B icing, turbulence, cloud-tops and lightning
// grids, as the detail sections describe a grid cell. Out-of-table values read "No data".

#include <cstdint>
#include <string>

// The strike count of the value's low three bits ("None", "3 to 5", ...); callers add " strikes"
// and the polarity of bit 3.
std::string qelFisbLightningCountText(uint8_t value);
// Severity, probability and supercooled large droplets ("Moderate, probability 20% or less, SLD
// 50% or less").
std::string qelFisbIcingText(uint8_t value);
// The eddy dissipation rate range of the value, in steps of 0.07.
std::string qelFisbTurbulenceText(uint8_t value);
// The cloud-top band of the value, 1,500 ft steps up to 15,000 ft and 3,000 ft steps above.
std::string qelFisbCloudTopsText(uint8_t value);
