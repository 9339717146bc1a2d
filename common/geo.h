#pragma once
// Distances on the earth, as the detail views, the history and the APRS-IS filter measure them.

// Great-circle (haversine) distance in statute miles between two positions in degrees, on a sphere
// of the WGS-84 equatorial radius. Symmetric in its two positions; multiply by 1.609344 for
// kilometres.
double qelDistanceMiles(double latitude1, double longitude1, double latitude2, double longitude2);
