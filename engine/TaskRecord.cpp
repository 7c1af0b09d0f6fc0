#include "engine/TaskRecord.h"

std::shared_ptr<TaskRecord> TaskRecord::CopyFrom(const TaskRecord& source) {
    auto copy = std::make_shared<TaskRecord>();
    copy->szInputPath = source.szInputPath;
    copy->szInputTitle = source.szInputTitle;
    copy->szInputFolder = source.szInputFolder;
    copy->szOutputFolder = source.szOutputFolder;
    copy->szOutputPath = source.szOutputPath;
    copy->szProfileName = source.szProfileName;
    copy->szInputExt = source.szInputExt;
    copy->szTaskField4 = source.szTaskField4;
    copy->szTaskField5 = source.szTaskField5;
    copy->szParamSummary = source.szParamSummary;
    copy->nTrimDuration = source.nTrimDuration;
    copy->nDuration = source.nDuration;
    if (source.pMediaInfo)
        copy->pMediaInfo = std::make_shared<MediaInfoRecord>(*source.pMediaInfo);
    copy->szFileSize = source.szFileSize;
    copy->nAspectMode = source.nAspectMode;
    copy->bUseGlobal = source.bUseGlobal;
    copy->nStartTime = source.nStartTime;
    copy->nStopTime = source.nStopTime;
    copy->pParamTree = CopyParamTree(source.pParamTree);
    copy->runState = source.runState;
    return copy;
}
