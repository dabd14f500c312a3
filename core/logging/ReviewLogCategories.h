#pragma once

//! \file
//! The logging category of the review service, apart from LogCategories.h so that only
//! the area includes it.

#include <QtCore/QLoggingCategory>

// Off in the shipped build.
Q_DECLARE_LOGGING_CATEGORY(lcReview) // services.review
