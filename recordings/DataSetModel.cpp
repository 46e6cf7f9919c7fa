/*
 * Supplies the captions, widths and text functions from which the table model makes its cells.
 */
#include "recordings/DataSetModel.h"

#include "platform/Conversions.h"
#include "protocol/varnik.h"

#include <string>

// Keep the entries in the order of TDataSetModel::TColumn, because a column number indexes this
// array directly. Only Index uses the row, counted from 0.
const TRecordColumn<TFSData> TDataSetTable::Columns[ColumnCount] = {
    {"Index", 40, [](const TFSData&, int row) { return std::to_string(row); }},
    {"Time", 135, [](const TFSData& r, int) { return TimeStampToStr(r.Time); }},
    {"Trigger", 200, [](const TFSData& r, int) { return TriggerSourceToStr(r.TriggerSource); }},
    {"Ext Rising", 75, [](const TFSData& r, int) { return DigitalMaskToStr(r.ExtRising); }},
    {"Ext Falling", 75, [](const TFSData& r, int) { return DigitalMaskToStr(r.ExtFalling); }},
    {"DIN", 75, [](const TFSData& r, int) { return DigitalMaskToStr(r.DigitalIn); }},
    {"AIN", 60, [](const TFSData& r, int) { return FormatFloat("0.000", r.AnalogIn); }},
};
