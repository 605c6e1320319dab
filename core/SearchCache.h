#pragma once

class SearchCache
{
};
