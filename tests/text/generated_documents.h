// The generated documents under the path block_search_test.cpp includes them by, with the text
// fixtures this header used to bring along. Remove once it includes
// tests/support/generated_documents.h.
#pragma once

#include "tests/support/generated_documents.h"
#include "tests/text/text_fixtures.h"
