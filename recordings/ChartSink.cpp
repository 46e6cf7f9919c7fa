#include "recordings/ChartSink.h"

#include "platform/Exception.h"

void TChartingSink::Take(const TFSData& sample) {
    TRecordVector::Take(sample);
    if (Samples.size() - Index.Count() >= Piece)
        Catch();
}

void TChartingSink::Catch() {
    if (Refused)
        return;
    try {
        Index.Append(Samples);
        Stats.Append(Samples);
    } catch (const EConvertError&) {
        // The download goes on; the window builds again when drawn and reports the stamp then.
        Refused = true;
        Index.Clear();
        Stats.Clear();
    }
}

void TChartingSink::Finish() {
    Catch();
    if (!Refused) {
        Index.Finish();
        Stats.Finish();
    }
}
