#pragma once

//! \file
//! The logging categories of the extraction's store, models, runner and scheduler, apart
//! from LogCategories.h so that only the area includes them. The extraction's other lines
//! go to `lcExtraction` (services.extraction).

#include <QtCore/QLoggingCategory>

// Off in the shipped build.
Q_DECLARE_LOGGING_CATEGORY(lcExtractionData)      // services.extraction.data
Q_DECLARE_LOGGING_CATEGORY(lcExtractionModels)    // services.extraction.models
Q_DECLARE_LOGGING_CATEGORY(lcExtractionRunner)    // services.extraction.runner
Q_DECLARE_LOGGING_CATEGORY(lcExtractionScheduler) // services.extraction.scheduler
