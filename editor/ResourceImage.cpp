/*
 * Looks up an embedded resource by name and decodes it through the image cache, giving a null
 * image when it is absent or empty.
 */
#include "editor/ResourceImage.h"

#include <BinaryData.h>

namespace brumo
{
juce::Image loadResourceImage (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace brumo
