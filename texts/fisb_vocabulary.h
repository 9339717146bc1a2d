#pragma once
// The small vocabularies of FIS-B products that several texts share: overlay element names, the
// texts of grid bin values, graphic record qualifiers and parameters, TAF change groups, PIREP
// field codes, SUA airspace types, overlay geometries and record reference points.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/fisb_kind.h"
#include "model/records/fisb_twgo.h"

// "TFR", "Turbulence", ..., "Reserved <n>" for an element outside the table.
std::string overlayElementName(int element);
// One bin value of a grid of the kind; the plain number for a kind that makes no grid.
std::string binValueText(uint8_t value, QelFisbKind kind);
// The qualifier names of a graphic record joined with ", ", or its bytes in hexadecimal when no
// name applies.
std::string qualifiersText(const std::vector<uint8_t>& qualifiers);
// "type <t>, value <v>", 0 for a record without a parameter value.
std::string parameterText(int parameterType, const QelFisbGraphicRecord& record);

// "Initial conditions", "From (FM)", "30 % chance (PROB30)", ...; an unknown code unchanged.
std::string tafChangeName(std::string_view code);
// "Location" for OV, "Flight level" for FL, ...; an unknown code unchanged.
std::string pirepFieldName(std::string_view code);
// "Warning area" for W, "MOA" for M, ...; an unknown code unchanged.
std::string suaAirspaceTypeName(std::string_view code);
// The word of an SUA status code: "Pending approval", "Waiting to start", "Active"; another code
// is its own word.
std::string suaStatusName(std::string_view code);
// "Polygon, MSL", "Circular prism, AGL", ..., "Geometry <n>" for an option outside the table.
std::string overlayGeometryName(int geometry);
// "Facility (0x00)", "External (0xFF)", or "0x<nn>, to be ignored".
std::string recordReferencePointText(int value);
