/*
 * Builds the system-backed random sources as lambdas that hold no state between calls.
 */
#include "core/async/Sources.h"

#include <QtCore/QUuid>

#include <random>

namespace pellum::async {

Sources::Uniform Sources::systemUniform()
{
    return [](int low, int high) {
        std::random_device entropy;
        std::mt19937 generator(entropy());
        // low must not exceed high; equal bounds give that one value.
        return std::uniform_int_distribution<int>(low, high)(generator);
    };
}

Sources::Uuid Sources::systemUuid()
{
    return [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
}

} // namespace pellum::async
